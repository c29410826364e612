#pragma once
// The flash programmer's lines in the owner's words. The programmer prints English lines that
// the imager reads as markers ("Programming...", "ERROR: ..."); they stay as printed for the
// imager and the command-line tool, and are put into Russian where the update step shows them.
#include <QString>

// A line of the programmer, or an error that carries one after "BSL: ", in Russian; a line it
// does not know is returned as it is.
QString ProgrammerText(const QString& line);
// A line that tells support how the write went (a block, a block sent again, the count written)
// rather than the owner where it is.
bool ProgrammerDetail(const QString& line);
