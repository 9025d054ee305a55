// The undo history of the bench and the scene: every change is recorded after its owner made it
// (placement for the element list, the model's setters for the scene and the vectors) as the
// change itself, never as a copy of the bench, and undone and redone through the same owners.
// A step that takes elements off the bench keeps their records; nothing else is copied.
#pragma once

#include "bench/gaussbeam.h"
#include "bench/model.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The most steps kept; older ones are forgotten (their kept records released).
constexpr std::size_t maxHistorySteps = 200;
// The most element records the steps keep off the bench; beyond it the oldest steps are
// forgotten, but never the newest one.
constexpr std::size_t maxHeldElementRecords = std::size_t{1} << 20;

// Steps of several changes (reading a file: scene, vectors and the whole bench) are grouped:
// the changes recorded between beginStep and endStep are one step, undone together. Without a
// group every record is a step of its own. `what` (CP437) is what the undo message names.
void beginStep(std::string what);
void endStep();

// What a step of an element on the bench names: "Element N" + what (CP437).
std::string elementStepName(const Element* element, std::string_view what);

// The element just linked in (it is on the bench).
void recordAdded(const Element* element, std::string what);
// The record just taken off the bench by unlinkElement; the history owns it from now on (its
// links still name its old neighbours, so that an undo puts it back in its place).
void recordRemoved(Element* record, std::string what);
// The element on the bench that was just moved from `from`.
void recordMoved(const Element* element, double from, std::string what);
// The scene before a change through its setters; nothing is recorded when it is unchanged.
void recordSceneChange(const SceneSettings& before, std::string what);
// The initial vectors and their count before a change; nothing when unchanged.
void recordVectorsChange(const VectorTable& before, int count, std::string what);
// The Gaussian beam's settings before a change through their setters; nothing when unchanged.
// The step leaves historyState as it was: no bench file holds these settings.
void recordGaussBeamChange(const GaussBeamSettings& before, std::string what);
// The records of the whole bench just taken off by takeAllElements (their chain, nullptr for
// an empty bench); the history owns them now.
void recordBenchReplaced(Element* oldChain, std::string what);

// Undoes the newest step, or redoes the newest undone one; returns what it changed (CP437), or
// nothing when there is no step. Any new record forgets the undone steps.
std::optional<std::string> undoStep();
std::optional<std::string> redoStep();
// True when the newest step is a move of one element (what the drawing screen's F5 undoes).
bool lastStepIsMove();
std::size_t undoableSteps();
std::size_t redoableSteps();

// Counts the state: a number that names the bench and the scene as they are now, the same after
// an undo and a redo as before them. markSaved notes the state a file holds; unsavedChanges is
// true when the state differs from the one marked (at start: none marked is the empty bench).
uint64_t historyState();
void markSaved();
void markUnsaved();
bool unsavedChanges();

// The element records the steps keep off the bench, and about how many bytes the history takes
// besides them.
std::size_t heldElementRecords();
std::size_t historyBytes();

// Forgets the oldest step that keeps element records and releases them; false when no step
// keeps any (for the record allocation when the memory or the record limit is reached).
bool releaseOldestHeldRecords();

// Forgets every step, releasing what they keep.
void resetHistory();
