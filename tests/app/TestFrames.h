#pragma once
// A step frame whose work a test chooses, counting what the engine does with it.
#include "uFrame.h"

#include <functional>

class TTestFrame : public TOrdFrame {
    Q_OBJECT
public:
    explicit TTestFrame(TfrmMain* owner) : TOrdFrame(owner) { ++Constructed; }
    void PrepareStep() override
    {
        ++Prepared;
        if (Preparation)
            Preparation(this);
    }
    void RunStep() override
    {
        ++Ran;
        if (Work)
            Work(this);
    }

    static inline int Constructed = 0;
    int Prepared = 0;
    int Ran = 0;
    std::function<void(TTestFrame*)> Work;
    std::function<void(TTestFrame*)> Preparation;
};
