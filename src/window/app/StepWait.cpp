/*
 * Handles the calling thread's pending events, without waiting for more.
 */
#include "StepWait.h"

#include <QCoreApplication>

void StepWait::Events()
{
    QCoreApplication::processEvents();
}
