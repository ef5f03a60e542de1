// The one executable of Scribolta. For now it only starts and exits.
int main() { return 0; }
