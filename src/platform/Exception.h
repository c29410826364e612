#pragma once
// The program's exception family. EException stands in for the toolkit's general exception
// class: every failure of the program is one of these, carrying the message a user may see.
#include <QString>
#include <stdexcept>

class EException : public std::runtime_error {
public:
    explicit EException(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& Message() const { return m_message; }

private:
    QString m_message;
};

// Thrown at a safe point of work that the owner asked to stop (TWorkContext::StopPoint). It is no
// failure and no EException: the pieces finished until then stay as they are, and nothing more is
// written.
class ECancelled : public std::exception {
public:
    const char* what() const noexcept override { return "cancelled"; }
};
