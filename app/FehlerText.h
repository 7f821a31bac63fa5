// What a user reads of a caught error. The messages of the program's
// exceptions are written for its developers (a record's fault names the
// function that found it, a library error the call that failed) and may
// quote broken data byte for byte; a box or report line shows them only
// through these functions, in German and without internal names.
#pragma once

#include <exception>
#include <string>
#include <string_view>

// Quoted data as a user reads them: every control character (below 0x20,
// and 0x7F) as "\xNN" with two hex digits, everything else as it is.
std::string MaskierteDaten(std::string_view daten);

// The message of a caught error for a box: a record line with too few
// fields as its German text (handle and name quoted, masked); otherwise the
// message without qualified names of classes and functions
// ("TKlasse::Funktion(...)" and what separates it from the rest), its
// control characters masked but its line breaks kept. An empty result
// becomes "Unbekannter Fehler".
std::string FehlerText(std::string_view meldung);
// The same for an exception; one out of memory says so.
std::string FehlerText(const std::exception& e);
// A system error (errno) as the system names it, with its number:
// "Das System meldet: … (Fehler N)".
std::string SystemGrund(int error);
// Why a file could not be written (errno of the writer's first failed step)
// as the user can act on it: a protected folder, a read-only medium, a
// missing folder, a file in the path, a folder in the file's place, a full
// disk, a name too long; any other as SystemGrund says it. Empty for 0 (no
// reason known).
std::string SchreibGrund(int error);
// Why a file could not be read, likewise: missing, no right to read it, a
// folder in its place, a file in the path, a pipe or device in its place
// (win::kNotRegularFile); any other as SystemGrund says it. Empty for 0.
std::string LeseGrund(int error);
