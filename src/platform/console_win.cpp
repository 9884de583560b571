#include "console.h"

#include <windows.h>

// Qt writes UTF-8; cmd and PowerShell show it as such once the console's
// output code page is UTF-8. Redirected output is UTF-8 in any case.
void use_utf8_console() {
    SetConsoleOutputCP(CP_UTF8);
    SetConsoleCP(CP_UTF8);
}
