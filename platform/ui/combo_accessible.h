#pragma once
// How a screen reader sees the library's combo boxes: by their accessible name (or their
// label), with the chosen item as the value. Qt's own interface for combo boxes names them
// by the chosen item on Linux, so an unlabelled combo would be announced by its value alone.
// Installed once, by the first combo box made.
void InstallComboAccessible();
