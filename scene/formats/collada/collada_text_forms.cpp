// Vectors and matrices as COLLADA element text ("%f", six decimals).

#include "scene/formats/collada/collada_support.h"

#include "scene/core/zev_affine_matrix.h"

ZevString ColladaSupport::VectorToText(const ZevVector4& vector)
{
    ZevString text(vector[0]);
    for (int i = 1; i < 4; ++i) {
        text += ' ';
        text += ZevString(vector[i]);
    }
    return text;
}

ZevString ColladaSupport::AffineMatrixToText(const ZevAffineMatrix& matrix)
{
    ZevString text;
    for (int column = 0; column < 4; ++column) {
        if (column > 0)
            text += ' ';
        text += VectorToText(matrix.GetColumn(column));
    }
    return text;
}

ZevString ColladaSupport::MatrixToText(const ZevDouble4x4& matrix)
{
    // Column by column of the toolkit's matrix is COLLADA's row order.
    ZevString text;
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            text += ZevString(matrix[row].mData[column]);
            text += (column == 3 && row == 3) ? '\n' : ' ';
        }
    }
    return text;
}
