// Shared by the fuzz targets of the file readers: what the stand-ins for the
// system's file writer last received.
#pragma once

#include <string>

namespace fuzz {

// The text of the last writeFile, UTF-8 as the writer handed it over.
const std::string& lastWritten();
// What the stand-in for readFile gives for any path from now on (UTF-8, no mark); until
// this is called no file exists.
void setFileText(std::string text);

} // namespace fuzz
