#pragma once

// One value of a user-data column copied onto the end of the same column
// of another user-data element.

class ZevLayerElementUserData;

// Reads value index of the source's column as its value type (bool one
// byte, int and float four, double eight) and appends it to the
// destination's column. Answers the destination column's count before the
// append; -1 when an element is missing, the column is outside the
// source's columns, either column has no values, the index is outside the
// source column, or the value type is none of those four. A destination
// column of another value type refuses the append.
int CopyUserDataValue(ZevLayerElementUserData* source, ZevLayerElementUserData* destination, int column, int index);
