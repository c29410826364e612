#pragma once
// The wizard's steps. The values are the numbers the steps have always had: the program's
// screenshots, its log file and the support staff know the steps by them.
enum class TStep : int {
    Start = 0,
    DeviceSearch = 1,
    ServiceCheck = 3,
    News = 4,
    Login = 5,
    Cards = 7,
    MeasurementList = 9,
    ReadOut = 10,
    Upload = 11,
    CardWrite = 13,
    Clock = 14,
    Update = 17,
    Feedback = 18,
    Goodbye = 20,
    End = 21,
    ServiceVersion = 22,
    Comment = 23,
    Report = 24,
    Recovery = 25,
};
