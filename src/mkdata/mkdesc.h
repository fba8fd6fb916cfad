// Text descriptions of the game's binary data files, the input of vaq2-mkdata.
// One description makes one file. Lines hold one statement each: words
// separated by blanks, a word beginning with "#" comments out the rest of the
// line, blank lines are skipped. The first statement names the kind of file:
//   package          a model package (.mtp)
//   model            one model file (.mef)
//   animation NAME   an animation file (.iff) of that name
//   models           a model archive: a resource pack of the models described
//                    after it, each beginning with "model NAME" and stored as
//                    the member "LOCAL:models/NAME.mef"
// Integers are decimal or 0x-hexadecimal; reals are decimal and are given as
// the file stores them (world units, 4096 to the metre). The statements of each
// kind are listed in mkdesc.cpp beside their handlers.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Builds the file a description gives. `fileName` only names the description
// in the error text "FILE:LINE: what is wrong" (or "FILE: what is wrong").
// False with that text, and nothing in `image`, on any fault.
bool MkDesc_Build(const std::string& fileName, const std::string& text, std::vector<uint8_t>* image,
                  std::string* error);
