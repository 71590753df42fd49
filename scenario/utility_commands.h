// The small utility commands of the scripts: random numbers and a weighted
// lottery, drawn from the program's global generator, and the existence tests.
#pragma once

namespace scenario {

// With a = b: an integer from 0 to a - 1 (0 for a <= 0); otherwise one from
// min(a, b) to max(a, b), both ends included (the span is taken in 64 bits).
int ScriptRandom(int a, int b);
// A fraction u in [0, 1) from the top 24 bits of the generator: u x a with
// a = b, otherwise a + u x (b - a).
float ScriptFRandom(float a, float b);

// The lottery table: pairs {id, weight} in the order added.
void ClearLotTable();
void AddLot(int id, int weight);
// The sum of the weights.
int TotalLotWeight();
// r = a random number below the sum; the first pair whose running sum of
// weights exceeds r gives its id; -1 when a weight is negative, the sum is not
// positive or none does.
int DrawLot();

// Kind 1: a file of that path exists on disk or in an archive; 2: a texture
// of that name is loaded; 3: a layer of exactly that name is in the scene;
// 4: a scene sprite of exactly that name; any other kind: false.
bool ScriptIsExist(const char* name, int kind);

}  // namespace scenario
