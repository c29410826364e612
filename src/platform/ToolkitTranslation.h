#pragma once
// The toolkit's own words (context menus, standard buttons, the reasons it gives for a failed
// file, port or connection) in Russian, as the program's are.
// False when the system has no Russian translation of the toolkit: its words then stay English.
bool LoadToolkitTranslation();
