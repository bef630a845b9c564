// The platform's list, as the game and the fonts name it: io::List (io/list.h).
#pragma once
#include <io/list.h>

namespace platform {

template <class T>
using List = io::List<T>;

}  // namespace platform
