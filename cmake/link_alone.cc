// A program that does nothing, linked with one layer's whole library and
// the layers below it: it links only when that layer calls nothing above it.
int main() { return 0; }
