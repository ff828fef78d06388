// The page's filter tabs and search, fed by the receive log.
import { receiveLog } from '../receive/terminal.svelte';
import { translate } from '../i18n/locale';
import { FilterTabs } from './filterTabs';
import { ReceiveSearch } from './search';

export const filterTabs = new FilterTabs(receiveLog, (seq) => translate('filter.tabName', 'Filter {0}', seq));
export const receiveSearch = new ReceiveSearch();
export { MAIN_TAB } from './filterTabs';
