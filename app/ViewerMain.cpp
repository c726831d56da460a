// The viewer program's main: its entry, WinMain.
#include "app/WinMain.h"

int main(int, char**) { return WinMain(nullptr, nullptr, nullptr, 0); }
