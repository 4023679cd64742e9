// Linked into every program (see cmake/Toolchain.cmake): the std::string members, instantiated
// once here so that no member of a static library is taken in just to provide them.
#include <string>

template class std::basic_string<char>;
