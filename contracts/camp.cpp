#include "contracts/camp.h"

#include "foundation/system/seam_log.h"

namespace contracts {

namespace {
Camp& camp_stand_in() {
    static CampStandIn s;
    return s;
}
ContractSwitch<Camp, camp_stand_in> g_camp;
}  // namespace

void CampStandIn::ResetCamp() { foundation::seam_called("ResetCamp"); }
bool CampStandIn::StartCamp(const std::shared_ptr<void>&, int32_t) {
    foundation::seam_called("StartCamp");
    return false;
}

Camp& camp() { return g_camp.get(); }
void install_camp(Camp* implementation) { g_camp.set(implementation); }

}  // namespace contracts
