// STAND-IN: the application shell's main replaces this.
int main() { return 0; }
