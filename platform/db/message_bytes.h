#pragma once

// Values in a Firebird message buffer, which keeps no alignment promises.

#include <cstring>

namespace tally::db {

template <class T>
T readAs(const unsigned char* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class T>
void writeAs(unsigned char* p, T v)
{
    std::memcpy(p, &v, sizeof v);
}

} // namespace tally::db
