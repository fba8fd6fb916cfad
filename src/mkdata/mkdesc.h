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
//   terrainmaps      a terrain map pack: a resource pack of the height maps
//                    described after it, each stored as the member
//                    "MISSION:heightmaps/heightmapNNN.thm" (NNN its ID)
//   forest           a forest's tree file (version 3.0)
//   cover            a navigation graph's cover file ("AICC")
//   input            a player's input recording (the "Playback:" option)
// Integers are decimal or 0x-hexadecimal; reals are decimal and are given as
// the file stores them (world units, 4096 to the metre; times in animation
// ticks, 4800 a second). Statements marked once may be given once (a model).
//
// Package statements, each list in file order:
//   model NAME | shadow NAME | anim NAME | texture NAME | palette NAME
//   virtual NAME MODEL [GTT-INDEX...]   MODEL: a model name of this package,
//                       "none" (no model), or an index (8192 and more: the
//                       first package's models)
//   gtt TEXTURE PALETTE                 a texture-table entry
// Model statements:
//   kind N (once; 1 skinned, 3 lightmapped, else rigid)
//   bound X Y Z R | inner X Y Z R | outer R | lodsize S   (each once)
//   bones CHILDREN... (once; child counts, breadth first), then one
//   bone NAME X Y Z per bone (rest offset; bone 0's is the root offset)
//   attach NAME X Y Z [BONE [9 orientation reals, row by row]]
//   magic X Y Z [BONE]
//   collision MESH      0, then 1: the mesh the statements below fill
//   material ATTRIBUTE SURFACE
//   vertex X Y Z [bone BONE | uv U V]
//   face V0 V1 V2 [MATERIAL [LIGHTMAP]]  (what it uses is given before it)
//   sphere X Y Z R FIRSTFACE FACES [CHILD SIBLING]  (later nodes; 0: none)
// Animation statements:
//   repeat 0|1 | time TICKS | bones CHILDREN... | animated N   (each once)
//   rotation TIME BONE X Y Z W [IN-XYZW OUT-XYZW]
//   translation TIME X Y Z
//   trigger TIME BONE|-1 ID X Y Z
// Keys may come in any order: the stream takes them in time order.
// Terrain map statements:
//   heights ID WIDTH HEIGHT   begins map ID (0 to 9), sizes powers of two
//                             from 2 to 1024, every height 0
//   rows FIRST LAST FROM TO   rows FIRST to LAST (along y) of that map rise
//                             evenly from height FROM to TO
// Forest statements, trees in file order:
//   tree X Y Z [AX AY AZ [SX SY SZ [COLOUR]]]   relative to the forest; angles
//                             in radians about X, Y, Z (default 0), scale
//                             (default 1), 24-bit light colour (default white)
//   scatter COUNT SIDE SEED Z COUNT upright trees spread over the square of
//                             side SIDE centred on the forest, at height Z
// Input recording statements, frames in file order:
//   frames COUNT [CHANNEL VALUE]... [pressed WORD1 WORD2]   COUNT frames with
//                             the channels given (0 to 55, the others 0 but
//                             for 13, the weapon asked for: -1, none, as the
//                             live controls leave it) and the controls of
//                             input port 0's two words pressed
//   repeat COUNT              the frames since the last repeat (or the start)
//                             come COUNT times in all
// Cover statements, items in file order:
//   item NODE                 begins the cover item of graph node NODE, every
//                             direction's mask 0
//   masks DIRECTION MASK...   the masks (0 to 15, bit h: the ray at height h
//                             hit) of that item from DIRECTION (0 to 31) on
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Builds the file a description gives. `fileName` only names the description
// in the error text "FILE:LINE: what is wrong" (or "FILE: what is wrong").
// False with that text, and nothing in `image`, on any fault.
bool MkDesc_Build(const std::string& fileName, const std::string& text, std::vector<uint8_t>* image,
                  std::string* error);
