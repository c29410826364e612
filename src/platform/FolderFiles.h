#pragma once
// Deleting files of one folder by name pattern, safely: only regular files directly in the
// folder go; folders, and whatever a symbolic link points to, are never touched.
#include <QString>

namespace FolderFiles {

// Deletes the regular files of folder whose names match the wildcard pattern (letter case
// ignored, as the desktop's file dialogs match); returns how many went. A file that cannot be
// deleted is left as it is. A read-only file goes too: deleting depends on the folder.
int DeleteRegularFiles(const QString& folder, const QString& pattern);

}
