// One program per layer, vaq2_layer_<layer> (CMakeLists.txt, VAQ2_LAYERS): it
// links every library of that layer whole with the libraries of the layers
// below it and nothing above. A call from the layer into a higher one (other
// than through a door, see README "Layout") is then an undefined reference
// here, whichever objects a program happens to pull in; the build fails. The
// test `layers` (tools/check_layers.py) checks the same from the other side:
// no file includes a header of a higher layer or another folder's
// *_internal.h, and no library's symbol table wants a symbol a higher layer
// defines.
int main() { return 0; }
