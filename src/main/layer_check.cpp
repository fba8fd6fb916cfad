// Linked with the whole of one bottom layer (foundation, script over
// foundation, the transport over foundation, or the query room over the
// transport and script) and nothing above it: a call from that layer into a higher one is
// an undefined reference here, whichever objects a program happens to pull in.
int main() { return 0; }
