#pragma once
// The console a command-line program writes to.

// Makes the console show the program's UTF-8 output as it is (± and umlauts
// intact); on Linux the terminal already does.
void use_utf8_console();
