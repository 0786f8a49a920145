// Files on Windows: names turned from UTF-8 into UTF-16 for the wide calls, so that a
// folder in any letters works whatever the system's code page; handles and what
// GetFileInformationByHandle says.
#include <windows.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/error.h"
#include "platform/os/file_access.h"

namespace mw::os {

namespace {

// Empty for a name that is not UTF-8, which then names no file.
std::wstring wide(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                           static_cast<int>(utf8.size()), nullptr, 0);
    if (length <= 0) return {};
    std::wstring out(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                        out.data(), length);
    return out;
}

std::string utf8(const std::wstring& text) {
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
    if (length <= 0) return {};
    std::string out(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), length,
                        nullptr, nullptr);
    return out;
}

// The system's words for an error, in one line.
std::string message_for(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring line = length && text ? std::wstring(text, length) : L"error " + std::to_wstring(code);
    if (text) LocalFree(text);
    while (!line.empty() && (line.back() == L'\n' || line.back() == L'\r' || line.back() == L'.')) line.pop_back();
    return utf8(line);
}

HANDLE handle_of(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

std::int64_t ns_since_epoch(LONGLONG ticks_since_1601) {
    constexpr LONGLONG TICKS_FROM_1601_TO_1970 = 116'444'736'000'000'000;
    return (ticks_since_1601 - TICKS_FROM_1601_TO_1970) * 100;
}

// The stamp of an open handle, when it is a regular file: on a disk (not a device, a
// console or a pipe) and not a directory.
std::optional<FileStamp> stamp_of(HANDLE file) {
    if (GetFileType(file) != FILE_TYPE_DISK) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    FILE_BASIC_INFO times{};
    if (!GetFileInformationByHandle(file, &info) ||
        !GetFileInformationByHandleEx(file, FileBasicInfo, &times, sizeof times)) {
        return std::nullopt;
    }
    if (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) return std::nullopt;
    return FileStamp{info.dwVolumeSerialNumber,
                     (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow,
                     (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow,
                     ns_since_epoch(times.LastWriteTime.QuadPart), ns_since_epoch(times.ChangeTime.QuadPart)};
}

// Shared every way, so that the game never keeps a player from replacing or deleting a file
// while it is open.
constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

}  // namespace

ReadOnlyFile ReadOnlyFile::open_regular(const std::string& path, FileStamp& stamp) {
    const std::wstring name = wide(path);
    if (name.empty()) throw PlatformError("no such file: " + path);
    // Without FILE_FLAG_BACKUP_SEMANTICS a directory does not open; a device or a pipe of
    // that name does, and is told apart by its type below without a byte read.
    HANDLE handle = CreateFileW(name.c_str(), GENERIC_READ, SHARE_ALL, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND || code == ERROR_INVALID_NAME) {
            throw PlatformError("no such file: " + path);
        }
        const DWORD attributes = GetFileAttributesW(name.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            throw PlatformError("not a regular file: " + path);
        }
        throw PlatformError("cannot open " + path + ": " + message_for(code));
    }
    ReadOnlyFile file(reinterpret_cast<std::intptr_t>(handle));
    const std::optional<FileStamp> opened = stamp_of(handle);
    if (!opened) throw PlatformError("not a regular file: " + path);
    stamp = *opened;
    return file;
}

ReadOnlyFile::ReadOnlyFile(ReadOnlyFile&& other) noexcept
    : handle_(std::exchange(other.handle_, reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE))) {}

ReadOnlyFile::~ReadOnlyFile() {
    if (handle_of(handle_) != INVALID_HANDLE_VALUE) CloseHandle(handle_of(handle_));
}

std::size_t ReadOnlyFile::read(void* into, std::size_t count) {
    std::size_t got = 0;
    while (got < count) {
        const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(count - got, 1u << 30));
        DWORD n = 0;
        if (!ReadFile(handle_of(handle_), static_cast<char*>(into) + got, wanted, &n, nullptr) || n == 0) break;
        got += n;
    }
    return got;
}

const char* ReadOnlyFile::seek(std::uint64_t offset) {
    LARGE_INTEGER to{};
    to.QuadPart = static_cast<LONGLONG>(offset);
    return SetFilePointerEx(handle_of(handle_), to, nullptr, FILE_BEGIN) ? nullptr : "the system refused";
}

std::optional<FileStamp> regular_file_stamp(const std::string& path) {
    const std::wstring name = wide(path);
    if (name.empty()) return std::nullopt;
    // Asks for no access at all, only the file's attributes; opens a directory too (backup
    // semantics), to be turned away by its attributes.
    HANDLE handle = CreateFileW(name.c_str(), 0, SHARE_ALL, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    const std::optional<FileStamp> stamp = stamp_of(handle);
    CloseHandle(handle);
    return stamp;
}

void change_to_executable_directory() {
    // The path may be longer than MAX_PATH; the buffer grows until it fits.
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return;
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        if (path.size() >= 32'768) return;
        path.resize(path.size() * 2);
    }
    std::wstring folder(path.begin(), path.end());
    const std::size_t slash = folder.find_last_of(L"\\/");
    if (slash == std::wstring::npos) return;
    folder.resize(slash + 1);
    SetCurrentDirectoryW(folder.c_str());
}

}  // namespace mw::os
