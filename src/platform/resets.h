// The resets of module state, for a run from the start inside one process (tests, fuzzing,
// the soak): each module with state registers its own reset once, and resetProgramState runs
// them all. They run by layer, lowest first, and by module name within a layer, whatever order
// the registrations came in.
#pragma once

enum class ResetLayer { Platform, Ui, Bench, Files, Graphics, Plotter, App };

// Registers the reset of module `name` (a string literal, unique). Registering the same name
// again replaces the reset.
void registerReset(ResetLayer layer, const char* name, void (*reset)());
// Runs every registered reset in their order.
void runRegisteredResets();

// Registers a module's reset while the program starts, as a namespace-scope object in the
// module's .cpp:
//
//     const ResetRegistration registration{ResetLayer::Bench, "lightpath", resetLightPath};
struct ResetRegistration {
    ResetRegistration(ResetLayer layer, const char* name, void (*reset)()) { registerReset(layer, name, reset); }
};
