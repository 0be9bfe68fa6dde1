#pragma once
// quendrova --library DIR: the library window on DIR in place of the editor.
#include <QStringList>

// The library window's start when arguments are exactly "--library DIR";
// nothing for any other arguments, which start the editor. Runs the event loop.
int runLibraryIfAsked(const QStringList& arguments, bool& asked);
