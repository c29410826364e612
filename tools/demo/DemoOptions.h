#pragma once
// The demo's command line.
#include <QString>
#include <QStringList>

struct TDemoOptions {
    bool Auto = false;
    bool Sync = false;    // zorvel3-tool sync in place of the window
    QString Device;       // empty: the emulator
    QString Wsdl;         // empty: the local service
    QString TimeServer;   // empty: the local time server
    QString Login;        // for --auto; empty: the local service's demo owner
    QString Password;
    QString Comment;      // what --auto types as every measurement's comment
    QString Feedback;     // what --auto writes to the makers in the feedback step
    QString Screenshots;  // where --auto leaves a picture of each step; empty: nowhere
    bool PullCable = false;
    QString Folder;       // empty: a new folder under the system's temporary folder
    int Measurements = 0; // good measurements the emulator holds instead of its seven; 0: the seven

    bool UsesEmulator() const { return Device.isEmpty(); }
    bool UsesLocalService() const { return Wsdl.isEmpty(); }
};

// Reads the options of arguments (the program's name first); "--password -" takes the password
// from the first line of standard input. On a mistake returns false with the message in error;
// on --help returns false with the text to print in help and an empty error.
bool ParseDemoOptions(const QStringList& arguments, TDemoOptions& options, QString& error, QString& help);
