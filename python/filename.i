// Filename, and the text conversion every string argument shares: a str
// (all its bytes), a wrapped char * or std::string; anything else, None
// included, is the argument's TypeError.

%include <std_string.i>

%{
#include "kelp/Filename.h"
%}

%typemap(in, noblock=1, fragment=SWIG_AsPtr_frag(std::string)) std::string (int res = SWIG_OLDOBJ) {
  {
    std::string* ptr = 0;
    res = SWIG_AsPtr_std_string($input, &ptr);
    if (!SWIG_IsOK(res) || !ptr) {
      %argument_fail(SWIG_TypeError, "$type", $symname, $argnum);
    }
    $1 = *ptr;
    if (SWIG_IsNewObj(res))
      delete ptr;
  }
}

namespace kelp {

class Filename {
public:
#ifdef KELP_LIBKELP
  // The older library made every name from a folder and a name.
  %extend {
    Filename(std::string folder, std::string name) { return new kelp::Filename(folder, name); }
    Filename(std::string folder) { return new kelp::Filename(folder, std::string()); }
    Filename() { return new kelp::Filename(std::string(), std::string()); }
  }
#else
  Filename(std::string folder, std::string name);
  Filename(std::string fullName);
  Filename();
#endif
  void init(std::string folder, std::string name);
  std::string getExt();
  std::string getPath();
  std::string getFullFilename();
  std::string getFilenameFromPath(std::string path);
  std::string getFilename();
  std::string getVolume();
  unsigned int size();
  bool isEmpty();
};

}  // namespace kelp
