// Messages about a stroke file as loaded, on stderr, each naming the program and the file.
#pragma once

#include "strokes/strokes.h"

// Tells the loader's outcome on stderr, naming the program and the file: the reason the file
// could not be read (then returns false), or that the table was cut at its size.
bool reportload(const LoadResult& loaded, const char* program, const char* path);

// Says on stderr, for a table that holds no strokes (the picture stays black), how to make some,
// and that PATH~ holds the drawing before the editor's last run when there is such a file.
void reportempty(const StrokeTable& table, const char* program, const char* path);
