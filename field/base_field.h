// The base of a 3-D field scene that scripts direct: it reads the scene
// settings of a field from its environment text, runs a queue of timed
// changes to the shared scene settings (camera target, angles, distance,
// follow speeds, camera offset, fog colour and range) and to its own
// full-screen blur, shakes the camera, advances the model animation and
// renders the field with a pass callback. The last field constructed is the
// current field, on which the FLD_ script functions act.
#pragma once
#include <cstdint>
#include <vector>

#include "field/field_records.h"
#include "foundation/system/curves.h"
#include "platform/win32/windows.h"

class D3DTexture;

namespace field {

class CFieldMap;

// Command kinds and what each changes.
enum FieldCommandKind : int32_t {
    kFieldWait = 0,
    kFieldCameraMoveSpeed = 1,    // cameraSpeed x, y and z
    kFieldCameraRotateSpeed = 2,  // cameraSpeed yaw and pitch
    kFieldCameraZoomSpeed = 3,    // cameraSpeed distance
    kFieldCameraOffset = 4,
    kFieldCameraTarget = 5,
    kFieldCameraYaw = 6,
    kFieldCameraPitch = 7,
    kFieldCameraDistance = 8,
    kFieldFogColor = 18,
    kFieldFogStart = 19,
    kFieldFogEnd = 20,
    kFieldBlurScale = 24,
    kFieldBlurAlpha = 25,
    kFieldBlurCenter = 26,
};
inline constexpr int kFieldCommandKinds = 27;

// Camera-speed mode counts at most this many 1/60 s steps (an hour).
inline constexpr int64_t kMaxSpeedSteps = 60 * 60 * 60;

struct SFieldCommand {
    int32_t kind = 0;
    float target[4] = {0, 0, 0, 0};  // a value, a vector or a colour 0..1
    double mark = 0;                 // waits: 1 once synchronised
    double length = 0;               // seconds; < 0: speed mode (camera kinds) or a free wait
    double elapsed = 0;
    curve_t curve = nullptr;
};

// The radial blur: the captured screen drawn enlarged by scale about the
// centre (fractions of the screen) with alpha.
struct SFieldBlur {
    float scale = 0, alpha = 0, centerX = 0, centerY = 0;
};

// The curve of a script's curve id: 0 none, 1..22 the table, any other id
// the linear curve.
curve_t FieldCurveById(int id);

// Steps g := g - g / (s + 1) from g = distance until g <= 0.01; a speed
// below 0 (or not a number) counts as 0; at most kMaxSpeedSteps.
int64_t CountSpeedSteps(double distance, double speed);

class CBaseField {
public:
    CBaseField();
    virtual ~CBaseField();
    CBaseField(const CBaseField&) = delete;
    CBaseField& operator=(const CBaseField&) = delete;

    virtual void Release();
    // Releases the blur capture and every field model of the list.
    virtual void ReleaseContents();
    virtual bool Update(double elapsed);
    // The pass callback of the field renderer; 0 ends the pass.
    virtual int DrawPass(int stage, uint32_t mask);
    // rect null: the whole back buffer.
    virtual bool Draw(const RECT* rect);
    virtual SFieldCamera GetCameraRecord();
    virtual void SetCameraRecord(const SFieldCamera& camera);

    // Reads "<mesh base>_env.txt" beside the mesh into the shared settings.
    bool LoadEnvironment(const char* mesh_path);

    // Issues a command of `kind` to `value` (one to four numbers by kind).
    void Issue(int32_t kind, const float* value, double length, curve_t curve);
    void SetWait(double length);
    void RunFieldCommands(double elapsed);
    bool IsWaiting() const { return !commands.empty(); }

    // The script operations.
    void KeepCamera();
    void RestoreCamera(double length, curve_t curve);
    void SetCameraShake(float amplitude, double time);
    void SetCameraEye(float x, float y, float z, double length, curve_t curve);
    void MoveCameraAt(float dx, float dy, float dz, double length, curve_t curve);

    SFieldMapInfo kept, wanted, start;
    D3DTexture* blurCapture = nullptr;
    bool blurCaptureTried = false;
    bool blurCaptureValid = false;
    SFieldBlur blurWanted, blurStart, blur;
    double blurClock = 0;
    float shakeAmplitude = 0;
    double shakeTime = 0;
    std::vector<SFieldCommand> commands;
    // Field models the field holds one reference of each.
    std::vector<CFieldMap*> fieldModels;

private:
    void ApplyNow(int32_t kind, const float* value);
    // Applies a queued command at progress t with this step's budget b.
    void ApplyCommand(SFieldCommand& command, double t, double budget);
};

// The last field constructed, or null.
CBaseField* CurrentField();

// The rectangle the blur capture of a W x H screen is drawn into.
struct BlurRect {
    float left, top, right, bottom;
};
BlurRect BlurDrawRect(float width, float height, const SFieldBlur& blur);

}  // namespace field
