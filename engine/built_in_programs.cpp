/*
 * Holds the four factory programs as constant data. constructEngine copies the whole table into
 * the engine's own block and loads entry 0, so later edits to a loaded program never reach these
 * originals. Initialisation is by position, so a field inserted into ToneProgram shifts each value
 * after it.
 */
#include "engine/tone_program.h"

namespace {

// Copied by value into all four programs, as is the percussion envelope below: a change here
// alters each of them, and a program wanting its own shape needs its own constant.
constexpr EnvelopeDefinition kDrawbarEnvelope = {64, 0, {0, 100, 65, 75, 0}, {3, 50, 50, 20}, 15};
constexpr EnvelopeDefinition kPercussionEnvelope = {64, 0, {70, 100, 65, 0, 0}, {1, 75, 50, 200}, 5};

}  // namespace

// Fields in ToneProgram order; see engine/tone_program.h.
const ToneProgram kBuiltInPrograms[kProgramCount] = {
    {"Sample0", {kDrawbarEnvelope, kPercussionEnvelope}, 0, 85, 70, 0, 3, 1, 20, 10, 5,
     {1, 1, 1, 0.28f, 0.18f, 0.11f, 0.05f, 0.15f, 1}, 0.1f, 3, 2, 5, 0.1f, 60, 5000, 6.9f,
     {8, 500, 1, -0.4f}, {6, 800, 1, 1}, 0.1f, 700, 7, 0.01f, 0.5f, 0.5f, 2, 0.1f, 0.13f,
     0.2f, 10, 0.1f, 0.12f, 0.05f, 1.3f},
    {"Sample1", {kDrawbarEnvelope, kPercussionEnvelope}, 1, 15, 60, 0, 0, 1, 10, 10, 5,
     {1, 1, 1, 1, 1, 1, 1, 1, 1}, 0.05f, 5, 0, 5, 0.1f, 40, 5000, 5,
     {8, 450, 1, -0.3f}, {6, 800, 1, 1}, 3, 500, 7, 0.01f, 0.5f, 0.5f, 3.5f, 0.18f, 0.23f,
     0.2f, 10, 0.1f, 0.15f, 0.05f, 1},
    {"Sample2", {kDrawbarEnvelope, kPercussionEnvelope}, 0, 35, 30, 0, 3, 1, 20, 10, 5,
     {1, 1, 1, 0.28f, 0.18f, 0.11f, 0.05f, 0.15f, 0.5f}, 0.1f, 3, 1, 15, 1, 100, 5000, 5,
     {8, 500, 1, -0.4f}, {6, 800, 1, 1}, 0.1f, 700, 7, 0.01f, 0.5f, 0.5f, 3.5f, 0.18f, 0.23f,
     0.2f, 10, 0.1f, 0.2f, 0.3f, 3},
    {"Sample3", {kDrawbarEnvelope, kPercussionEnvelope}, 2, 95, 80, 1, 0, 1, 10, 10, 10,
     {1, 1, 1, 0.28f, 0.18f, 0.11f, 0.05f, 0.15f, 0.5f}, 0.1f, 3, 1, 5, 0.1f, 40, 6000, 5,
     {8, 600, 1, -1}, {0, 600, 1, -1}, 3, 500, 7, 0.01f, 0.5f, 0.5f, 3.5f, 0.18f, 0.23f,
     0.2f, 10, 0.1f, 0.2f, 0.1f, 1},
};
