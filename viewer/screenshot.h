// Saving the view as a PNG file. A key or a menu command asks; the frame rendered next is read
// back before its swap; the host then asks for a file name between frames and writes it.
#pragma once

#include <cstddef>

void screenshot_request();      // the next frame is to be kept
void screenshot_after_frame();  // with the frame in the back buffer: reads it when one was asked for
bool screenshot_waiting();      // a frame was read and is neither saved nor dropped yet
// Encodes the frame read and writes it to path, replacing the file; the frame is dropped either
// way. False, with an "ERROR: " line in the log, when nothing was read, the file cannot be made,
// or path is a file the model on display was read from (by any path or link, or its archive).
bool screenshot_save(const char* path);
void screenshot_drop();
// The name the save dialog proposes: the stem of the model on display (the folder of a player)
// with ".png", or "sorva.png" with nothing on display.
void screenshot_proposed_name(char* out, size_t size);
