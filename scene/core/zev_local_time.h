#pragma once

// Wall-clock date and time in the local time zone (the weekday is not kept).
struct ZevLocalTime {
    int mYear = 0;
    int mMonth = 0; // 1..12
    int mDay = 0;   // 1..31
    int mHour = 0;
    int mMinute = 0;
    int mSecond = 0;
    int mMillisecond = 0;

    // All fields 0 when the clock cannot be read.
    static ZevLocalTime Now();
};
