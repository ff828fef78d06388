// The page's filter tabs and search, fed by the receive log (built once by
// the composition root).
import { translate } from '../i18n/locale';
import type { ReceiveLog } from '../receive/receiveLog';
import { FilterTabs } from './filterTabs';
import { ReceiveSearch } from './search';

export interface Filters {
  filterTabs: FilterTabs;
  receiveSearch: ReceiveSearch;
}

export function createFilters(receiveLog: ReceiveLog): Filters {
  return {
    filterTabs: new FilterTabs(receiveLog, (seq) => translate('filter.tabName', undefined, seq)),
    receiveSearch: new ReceiveSearch(),
  };
}
export { MAIN_TAB } from './filterTabs';
