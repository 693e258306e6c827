/*
 * Stores a square's file and rank, both -1 when either lies off the board.
 */
#include "tessel/Feld.h"

Feld::Feld(int b, int z) : B(-1), Z(-1)
{
    if (b >= 0 && b <= 7 && z >= 0 && z <= 7)
    {
        B = b;
        Z = z;
    }
}
