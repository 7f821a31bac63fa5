// The character-table window of the preview library: every character of a
// character set with its code, 16 to a row, zoomed. A tool window of the
// main window; one at a time.
//
// It reports itself to the main window with WM_USER_SETCHARTABWINDOW (lParam
// the window) once shown, posts WM_USER_RELEASECHARTAB when it is closed, and
// registers its closing with SetZeichentabelle, so DeleteZeichentabelle
// closes it.
#pragma once

#include "platform/rtl/Classes.h"
#include "platform/win/WinApi.h"

class QApplication;
class QScreen;
class QWidget;

// Opens the table of the character set in the stream (read from its start)
// for the main window `owner`, whose handle receives the messages. The
// application and the screen place it: beside the owner, on that screen.
// False, with no window, without a stream or when the set cannot be read or
// holds no character.
bool Zeichentabelle(QWidget* owner, HWND mainWindow, QWidget* mainForm, QApplication* application, QScreen* screen,
                    rtl::TStream* stream);
// Forgets the open table (it reported its closing): the next Zeichentabelle
// opens a new one.
void ClearPointerZeichentabelle();
// The open table, NULL when none is open.
QWidget* ZeichentabelleFenster();
// The number of characters the open table shows (0: none open).
int ZeichentabelleAnzahl();
// Brings the open table to the front; false when none is open.
bool ZeichentabelleNachVorn();
// The close box of the open table as a user clicks it.
void ZeichentabelleSchliessen();
