#pragma once

// Sets the numeric locale to "C" for a read or write and restores the one
// it found (up to 100 characters of its name).

#include <clocale>
#include <cstring>

class Zev7ClassicNumericLocale {
public:
    Zev7ClassicNumericLocale()
    {
        const char* current = std::setlocale(LC_NUMERIC, nullptr);
        std::strncpy(mSaved, current ? current : "C", sizeof(mSaved) - 1);
        std::setlocale(LC_NUMERIC, "C");
    }
    ~Zev7ClassicNumericLocale() { std::setlocale(LC_NUMERIC, mSaved); }
    Zev7ClassicNumericLocale(const Zev7ClassicNumericLocale&) = delete;
    Zev7ClassicNumericLocale& operator=(const Zev7ClassicNumericLocale&) = delete;

private:
    char mSaved[101] = {};
};
