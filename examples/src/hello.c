/* ｢こんにちは｣を表示する小さなプログラム */
#include <stdio.h>

int main(void)
{
    /* ＣＳｔｒｉｎｇ は使わず、ただの文字列で表示する */
    printf("こんにちは、世界\n");
    return 0;
}
