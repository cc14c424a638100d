// TEMPORARY: stands in for text.cpp, paths.cpp and instance_lock.cpp until they land; removed then.
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/instance_lock.h"
#include <filesystem>
#include <cstdlib>
namespace platform {
std::string StationRoot(){ const char* r=getenv("TARVELO_ROOT"); return r?r:"/var/lib/tarvelo"; }
// The answer comes from is_directory and not from create_directories, which returns false when the
// folder already exists; the error code it fills is left unread.
bool CreateDirectoryTree(std::string_view p){ std::error_code ec; std::filesystem::create_directories(std::string(p), ec); return std::filesystem::is_directory(std::string(p)); }
// tolower is defined for unsigned char values and EOF, so the casts keep bytes above 0x7F from
// reaching it as negative numbers.
bool EqualsNoCase(std::string_view a, std::string_view b){ if(a.size()!=b.size())return false; for(size_t i=0;i<a.size();++i){ if(tolower((unsigned char)a[i])!=tolower((unsigned char)b[i]))return false;} return true; }
std::string Cp949ToUtf8(std::string_view s){ return std::string(s); }
std::string Utf8ToCp949(std::string_view s){ return std::string(s); }
InstanceLock::~InstanceLock(){}
bool InstanceLock::TryAcquire(std::string_view){ return true; }
}
