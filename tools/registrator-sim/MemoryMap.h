#pragma once
// Addresses and sizes of the registrator's variables as its firmware lays them out, and the
// regions in which it accepts data exchange.
#include <QtGlobal>

namespace RegSim::Map {
constexpr quint32 RAM = 0x0;            constexpr int RAM_SIZE = 0x200;
constexpr quint32 SN = 0x200;           constexpr int SN_SIZE = 16;
constexpr quint32 VERSION = 0x400;
constexpr quint32 CNT_START = 0x600;
constexpr quint32 STORED = 0x800;
constexpr quint32 LAST_ADDR = 0x1000;
constexpr quint32 ACCUM = 0x1200;
constexpr quint32 RTC_REG00 = 0x2000;   constexpr int RTC_CLOCK_SIZE = 7;
constexpr quint32 CUR_USER = 0x3000;
constexpr quint32 ALL_USER = 0x3200;
constexpr quint32 FL_VERSION = 0x3400;
constexpr quint32 DEBUG_REG = 0x4000;
constexpr quint32 LANGUAGE = 0x4200;
constexpr quint32 MAX_TIME = 0x4400;
constexpr quint32 MIN_TIME = 0x4600;
constexpr quint32 CHANEL = 0x4800;
constexpr quint32 SOUND = 0x4A00;
constexpr quint32 USER0 = 0x800000;     constexpr int CARD_SIZE = 0x800;
constexpr quint32 DATA0 = 0x1000000;    constexpr int BLOCK = 0x200;
constexpr quint32 DATA_SIZE = 0x4000000;

// Below this address the read command counts bytes, from it on 512-byte blocks.
constexpr quint32 BLOCK_REGION = 0x10000;

// Regions open to data exchange; an address outside them is refused.
struct Region { quint32 begin; quint32 end; };
constexpr Region REGIONS[] = {
    {0x0, 0x10000},                 // registers and small variables
    {0x10000, 0x20000},             // display pictures
    {USER0, USER0 + 256 * CARD_SIZE},  // card slots (ALL_USER is one byte)
    {DATA0, DATA0 + DATA_SIZE},      // 64 MB of measurement flash
};

// Written only by the factory: the serial number and the firmware version.
constexpr Region PROTECTED[] = {{SN, SN + SN_SIZE}, {VERSION, VERSION + 2}};

// Offsets inside a 512-byte measurement header.
namespace Header {
constexpr int CARD_NUMBER = 0;  constexpr int CARD_NUMBER_SIZE = 16;
constexpr int START_TIME = 16;
constexpr int BLOCK_COUNT = 32;
constexpr int NEXT_ADDRESS = 48;
constexpr int STATE = 64;
constexpr int FILE_DIGEST = 80; constexpr int FILE_DIGEST_SIZE = 16;
}

// Offsets inside a 2048-byte card record.
namespace Card {
constexpr int LARGE_PICTURE = 0;
constexpr int SMALL_PICTURE = 1024;
constexpr int NUMBER = 1536;    constexpr int NUMBER_SIZE = 16;
constexpr int NAME = 1552;      constexpr int NAME_SIZE = 16;
}
}
