// The texts both request paths send when their caller gives none.
#pragma once

#include <string_view>

#include "text/text.h"

namespace vidmora {

// The agent both request paths present, a browser of the day.
inline constexpr std::string_view kDefaultAgent =
    "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1; QX7TM; .NET CLR 2.0.50727; "
    ".NET CLR 3.0.04506.648; .NET CLR 3.5.21022)";

// The request methods: 1 sends "POST", anything else "GET".
inline constexpr int kMethodGet = 0;
inline constexpr int kMethodPost = 1;

// The header block the WinHttp path uses when its caller gives no headers.
Text DefaultHeaderBlock(std::string_view address);

}  // namespace vidmora
