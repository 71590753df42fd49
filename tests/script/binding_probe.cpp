/*
 * Records the arguments that script calls deliver in one shared BindingProbe and hands back fixed
 * or preset results, so a test can run a line of script and then read what reached C++.
 */
#include "tests/script/binding_probe.h"

BindingProbe& Probe() {
    static BindingProbe probe;
    return probe;
}

void probe_int(int value) { Probe().i = value, ++Probe().calls; }
void probe_unsigned(unsigned int value) { Probe().u = value, ++Probe().calls; }
void probe_float(float value) { Probe().f = value, ++Probe().calls; }
void probe_double(double value) { Probe().d = value, ++Probe().calls; }
void probe_bool(bool value) { Probe().b = value, ++Probe().calls; }
void probe_string(const char* value) {
    // Null is recorded apart because a null pointer and "" both leave text empty.
    Probe().text_is_null = value == nullptr;
    Probe().text = value ? value : "";
    ++Probe().calls;
}
void probe_object(USERICONINF* value) { Probe().object = value, ++Probe().calls; }
void probe_two(int a, int b) { Probe().i = a + b, ++Probe().calls; }
int probe_int_result() { return -7; }
float probe_float_result() { return 0.1f; }
bool probe_bool_result() { return true; }
const char* probe_text_result() { return Probe().text_result; }
USERICONINF probe_icon() { return Probe().icon; }
int probe_over(int a) { return a * 10; }
// Null text counts as length 0; 'abc' with 2 gives 3 + 200 = 203.
int probe_over(const char* text, int b) { return int(std::string(text ? text : "").size()) + b * 100; }
