// window-texts.exe TITLE: run under Wine beside a Windows program, prints the text of each
// control inside that program's top-level window titled TITLE, one a line, in UTF-8. Exits
// 1 if no such window is there. The Windows game's tests read a message box's line with it,
// which the X server only holds as pixels.
#include <stdio.h>
#include <windows.h>

static void print_utf8(const wchar_t* text) {
    char bytes[4096];
    const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes, sizeof bytes, NULL, NULL);
    if (length > 0) printf("%s\n", bytes);
}

static BOOL CALLBACK print_control(HWND control, LPARAM unused) {
    (void)unused;
    wchar_t text[2048];
    if (GetWindowTextW(control, text, sizeof text / sizeof text[0]) > 0) print_utf8(text);
    return TRUE;
}

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: window-texts TITLE\n");
        return 2;
    }
    const HWND window = FindWindowW(NULL, argv[1]);
    if (!window) return 1;
    EnumChildWindows(window, print_control, 0);
    fflush(stdout);
    return 0;
}
