#!/usr/bin/python3
"""Calls every operation of the registrator's web service through zeep, an independent SOAP
stack, and prints what it got back.

    zeep_client.py WSDL_URL [--json] [--serial S] [--login L] [--password P] [--other L:P]

With --json the results go to standard output as one JSON object, keyed by call, so that
another client's results can be compared with them field by field.
"""
import argparse
import base64
import hashlib
import json
import sys

import zeep
import zeep.helpers
from zeep.transports import Transport

CHUNK = 10240


def upload_bytes():
    """A deterministic 25000-byte file: two full chunks and a short one."""
    return bytes((i * 7 + (i >> 8)) & 0xFF for i in range(25000))


def base64_lines(data):
    text = base64.b64encode(data).decode("ascii")
    lines = [text[i:i + 76] for i in range(0, len(text), 76)]
    joined = "\r\n".join(lines)
    return joined + "\r\n" if len(text) % 76 == 0 and text else joined


def md5_hex(data):
    return hashlib.md5(data).hexdigest().upper()


def run(wsdl, serial, login, password, other):
    client = zeep.Client(wsdl, transport=Transport(timeout=10, operation_timeout=10))
    service = client.service
    header = {"AuthSoapHd": {"Serial": "", "Login": login, "Password": password}}
    other_login, other_password = other.split(":", 1)
    plain = zeep.helpers.serialize_object
    results = {}
    results["Hello"] = service.Hello()
    results["Welcome"] = plain(service.Welcome(), dict)
    results["ClientAuth"] = plain(service.ClientAuth(serial=serial, login=login, passwd=password), dict)
    results["ClientAuthWrongPassword"] = plain(
        service.ClientAuth(serial=serial, login=login, passwd=password + "-wrong"), dict)
    results["ClientAuthNotOwner"] = plain(
        service.ClientAuth(serial=serial, login=other_login, passwd=other_password), dict)
    cards = service.UserList(serial=serial, _soapheaders=header)
    results["UserList"] = plain(cards or [], dict)
    results["GetLastFirmwareVersion"] = plain(service.GetLastFirmwareVersion(_soapheaders=header), dict)
    results["GetLastFirmware"] = service.GetLastFirmware(_soapheaders=header)
    results["GetNews"] = service.GetNews()
    results["UploadNews"] = service.UploadNews(f="<p>Новость от zeep</p>".encode("utf-16-le"))
    results["UploadFeedback"] = service.UploadFeedback(
        flog="Ошибка\t01.02.2024 10:00:00\tНет связи\r\n".encode("utf-16-le"),
        frep="Отзыв из zeep".encode("utf-16-le"), _soapheaders=header)

    data = upload_bytes()
    name = "zeep-upload.flac"
    replies = []
    for start in range(0, len(data), CHUNK):
        piece = data[start:start + CHUNK]
        chank = {"fileName": name, "MD5": md5_hex(piece), "fileMD5": md5_hex(data), "fileSize": len(data),
                 "start": start, "size": len(piece), "base64": base64_lines(piece)}
        replies.append(service.UploadFileChank(chank=chank, _soapheaders=header))
    results["UploadFileChank"] = replies
    results["ProcessFile"] = service.ProcessFile(
        fileName=name, Comment="Комментарий zeep".encode("utf-16-le"), _soapheaders=header)
    return results


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("wsdl")
    parser.add_argument("--json", action="store_true")
    parser.add_argument("--serial", default="Z3A00017")
    parser.add_argument("--login", default="owner")
    parser.add_argument("--password", default="secret")
    parser.add_argument("--other", default="ПЕТРОВА:petrova7", help="LOGIN:PASSWORD of a card that owns no device")
    args = parser.parse_args()
    results = run(args.wsdl, args.serial, args.login, args.password, args.other)
    if args.json:
        sys.stdout.buffer.write(json.dumps(results, ensure_ascii=False, indent=1).encode("utf-8") + b"\n")
    else:
        for call, value in results.items():
            sys.stdout.buffer.write(f"{call}: {value!r}\n".encode("utf-8"))


if __name__ == "__main__":
    main()
