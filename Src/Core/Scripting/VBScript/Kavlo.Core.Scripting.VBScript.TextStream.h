#pragma once

#include "Platform/Kavlo.Platform.Variant.h"

#include <string>

// FileSystemObject's TextStream: a text file read or written line by line.
// The Tristate formats choose the encoding: TristateTrue UTF-16 (little
// endian, with a byte order mark), TristateFalse UTF-8 without a mark, any
// other the default (reading: by the byte order mark, else UTF-8; writing:
// UTF-8). WriteLine ends lines with LF; ReadLine takes LF, CR LF or CR.
namespace Kavlo {

enum class TTextStreamMode { tsmRead = 1, tsmWrite = 2, tsmAppend = 8 };

// Opens a file (53 when it is missing and not to be created, 70 when it
// cannot be opened, 5 for an unknown mode).
Platform::IDispatchPtr OpenVBScriptTextStream(const std::string& path, int mode, bool create, int format);
// A stream that reads a text held in memory (a process's output).
Platform::IDispatchPtr NewVBScriptTextReader(const std::string& text);

} // namespace Kavlo
