// A thread's table of open files on Windows: the process's handles, which
// a file held by its full path is opened into as on any thread.
#include "walk/file_table.h"

namespace kotosagu {

FileTable::FileTable(bool) {}

FileTable::~FileTable() = default;

bool FileTable::Open(const HeldFile& file, HostFile* into) { return into->Open(file); }

void FileTable::Advise(const HeldFile& file) { AdviseReadSoon(file); }

void FileTable::LetGo() {}

int FileTable::DirectoryOf(const HeldFile&, bool) { return -1; }

// A hold keeps a path, and no descriptor is ever left to close.
void CloseLeftDescriptors() {}

bool DescriptorsLeft() { return false; }

}  // namespace kotosagu
