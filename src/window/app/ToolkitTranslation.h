#pragma once
// The toolkit's own words (context menus, standard buttons) in Russian, as the program's are.
// False when the system has no Russian translation of the toolkit: its words then stay English.
bool LoadToolkitTranslation();
